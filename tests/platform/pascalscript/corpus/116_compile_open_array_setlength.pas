procedure Grow(var a: array of Integer);
begin
  SetLength(a, 10);
end;

begin
end.
