var s: String;
begin
  s := 'hello';
  Print(s[1]);
  s[1] := 'H';
  s[5] := '!';
  Print(s);
end.
