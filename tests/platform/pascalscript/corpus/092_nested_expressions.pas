begin
  Print(((((1 + 2) * 3) - 4) div 5));
  Print(-(-3));
  Print(not (1 > 2));
end.
