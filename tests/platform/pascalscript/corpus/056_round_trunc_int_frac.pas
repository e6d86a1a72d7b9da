begin
  Print(Round(2.5)); Print(Round(3.5)); Print(Round(-2.5)); Print(Round(2.6));
  Print(Trunc(2.9)); Print(Trunc(-2.9));
  Print(Int(3.75)); Print(Frac(3.75));
end.
