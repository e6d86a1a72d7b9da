var a: Integer;
var A: String;
begin
end.
