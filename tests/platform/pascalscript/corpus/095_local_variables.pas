function Join(const a, b: String): String;
var sep: String;
    i: Integer;
begin
  sep := '';
  for i := 1 to 3 do sep := sep + '-';
  Result := a + sep + b;
end;
begin
  Print(Join('x', 'y'));
end.
