// @limits steps=1000
var i: Integer;
begin
  while True do
    Inc(i);
end.
