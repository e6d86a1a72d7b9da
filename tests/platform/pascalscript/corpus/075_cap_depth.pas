// @limits depth=50
function Down(n: Integer): Integer;
begin
  Result := Down(n + 1);
end;
begin
  Print(Down(0));
end.
