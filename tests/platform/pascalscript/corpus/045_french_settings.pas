// @french
var v: Variant; d: Double;
begin
  Print(FloatToStr(3.25));
  d := StrToFloat('1,5');
  Print(d * 2);
  v := '2,25';
  d := v;
  Print(d + 1);
end.
