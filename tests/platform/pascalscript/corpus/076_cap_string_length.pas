// @limits length=1000
var s: String;
begin
  s := 'x';
  while True do
    s := s + s;
end.
