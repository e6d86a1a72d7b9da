begin
  Print($FF); Print($10 + 1); Print(1.5e3); Print(2E-2); Print(1.25);
end.
