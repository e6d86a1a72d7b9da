var c: Char; s: String;
begin
  c := 'A';
  s := c + 'B';
  Print(s);
  Print(Ord(c));
  c := Chr(Ord(c) + 2);
  Print(c);
  Print(c = 'C');
end.
