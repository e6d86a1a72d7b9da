var d: Double;
begin
  d := 0;
  d := 1 / d;
end.
