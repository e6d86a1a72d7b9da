function Square(x: Integer): Integer;
begin
  Square := x * x;
end;
begin
  Print(Square(7));
end.
