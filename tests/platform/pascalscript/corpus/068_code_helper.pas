// @report
var s, key: String;
begin
  s := UpperCase(Trim(value));
  key := Copy(s, 1, 3);
  case key of
    'ABC': value := 'alpha ' + Copy(s, 5, Length(s));
    'DEF': value := 'delta';
  else
    value := Null;
  end;
  if Pos('-', s) > 0 then count := Pos('-', s);
end.
