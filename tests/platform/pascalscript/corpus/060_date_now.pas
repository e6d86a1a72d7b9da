var t: TDateTime;
begin
  t := Now;
  Print((t >= Date) and (t < Date + 1));
  Print(Frac(Date) = 0);
end.
