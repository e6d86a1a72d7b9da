var a: array of Integer; i, sum: Integer;
begin
  Print(Length(a));
  SetLength(a, 5);
  for i := 0 to Length(a) - 1 do a[i] := i * i;
  for i := 0 to 4 do sum := sum + a[i];
  Print(sum);
  SetLength(a, 2);
  Print(Length(a));
  Print(a[1]);
end.
