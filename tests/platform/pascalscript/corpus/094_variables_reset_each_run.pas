var n: Integer;
begin
  Inc(n);
  Print(n);
end.
