begin
  Print(7 + 3); Print(7 - 10); Print(6 * 7); Print(7 div 2); Print(-7 div 2);
  Print(7 mod 3); Print(-7 mod 3); Print(2 + 3 * 4); Print((2 + 3) * 4);
end.
