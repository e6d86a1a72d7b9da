var s: String;
begin
  s := 'abc';
  Print(Length(s));
  SetLength(s, 2);
  Print(s);
  SetLength(s, 4);
  Print(Length(s));
end.
