begin
  Print(Abs(-5)); Print(Abs(-2.5)); Print(Sqrt(16)); Print(Sqrt(2));
end.
