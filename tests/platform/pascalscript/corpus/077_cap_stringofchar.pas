// @limits length=100
begin
  Print(Length(StringOfChar('a', 100)));
  Print(StringOfChar('a', 101));
end.
