procedure P(const s: String);
begin
  s := 'x';
end;
begin
end.
