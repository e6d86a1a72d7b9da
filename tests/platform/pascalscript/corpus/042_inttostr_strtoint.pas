begin
  Print(IntToStr(-15) + '!');
  Print(StrToInt(' 42') + 1);
  Print(StrToInt('$1F'));
  Print(StrToIntDef('12x', -1));
  Print(StrToIntDef('99', -1));
end.
