procedure P(var n: Integer);
begin
end;
begin
  P(3);
end.
