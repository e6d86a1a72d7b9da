begin
  Print('x');
  Total := 1;
end.
