function Down(n: Integer): Integer;
begin
  if n = 0 then Result := 0
  else Result := ((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((Down(n - 1) + 1))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))));
end;
begin
  Print(Down(199));
end.
