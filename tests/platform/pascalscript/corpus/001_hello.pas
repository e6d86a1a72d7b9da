program Hello;
begin
  Print('Hello');
end.
