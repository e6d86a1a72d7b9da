var
  names: array of string;

function Sum(const a: array of Integer): Integer;
begin
  Result := Length(a);
end;

begin
  Print(Sum(names));
end.
