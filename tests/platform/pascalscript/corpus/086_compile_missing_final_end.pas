begin
  Print(1);
