var i: Integer;
begin
  i := 10;
  Inc(i); Print(i);
  Inc(i, 5); Print(i);
  Dec(i); Print(i);
  Dec(i, 20); Print(i);
end.
