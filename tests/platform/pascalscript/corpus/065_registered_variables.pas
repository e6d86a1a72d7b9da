// @report
begin
  Print(name + ' ' + IntToStr(count) + ' ' + FloatToStr(ratio));
  value := UpperCase(Trim(value));
  count := count + 1;
  name := 'done';
  ratio := ratio * 3;
end.
