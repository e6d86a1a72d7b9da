var s: String;
begin
  s := 'ab';
  s[3] := 'c';
end.
