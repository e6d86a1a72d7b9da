var s, key: String;
    n: Integer;
begin
  s := UpperCase(Trim(value));
  key := Copy(s, 1, 3);
  n := Pos('-', s);
  if n > 0 then
    s := Copy(s, n + 1, Length(s));
  case key of
    'ABC': value := 'A:' + s + '/' + Lookup_Get('codes', key);
    'DEF': value := 'D:' + s;
  else
    value := Null;
  end;
end.
