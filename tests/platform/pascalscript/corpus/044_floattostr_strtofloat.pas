begin
  Print(FloatToStr(3.25));
  Print(FloatToStr(1 / 4));
  Print(FloatToStr(1E20));
  Print(StrToFloat('2.5') * 2);
end.
