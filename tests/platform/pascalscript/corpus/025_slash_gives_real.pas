var d: Double;
begin
  d := 7 / 2;
  Print(d);
  Print(6 / 3);
  Print(1 / 3);
end.
