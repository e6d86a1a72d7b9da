var s: String;
begin
  s := 'Hello World';
  Print(Copy(s, 7, 5));
  Print(Copy(s, 7, 100));
  Print('[' + Copy(s, 20, 2) + ']');
  Print(Copy(s, 0, 2));
  Print(Pos('World', s));
  Print(Pos('world', s));
  Print(Pos('o', s));
end.
