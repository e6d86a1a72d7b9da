procedure Clean(var s: String);
begin
  Delete(s, 1, 2);
  s := UpperCase(s);
  s[1] := '*';
end;
var t: String;
begin
  t := '--abc';
  Clean(t);
  Print(t);
end.
