function Twice(const s: String): String;
begin
  Result := s + s;
end;
begin
  Print(Twice('ab'));
end.
