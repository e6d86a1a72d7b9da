begin
  Print(1);
  Break;
end.
