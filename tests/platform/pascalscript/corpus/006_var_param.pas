procedure Bump(var n: Integer; by: Integer);
begin
  n := n + by;
end;
var k: Integer;
begin
  k := 5;
  Bump(k, 3);
  Bump(k, 2);
  Print(k);
end.
