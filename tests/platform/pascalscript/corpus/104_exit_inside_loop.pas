function FirstDash(const s: String): Integer;
var i: Integer;
begin
  Result := 0;
  for i := 1 to Length(s) do
    if s[i] = '-' then
    begin
      Result := i;
      Exit;
    end;
  Result := -1;
end;
begin
  Print(FirstDash('ab-c-d'));
  Print(FirstDash('abc'));
end.
