var s: String;
function Touch(r: Boolean): Boolean;
begin
  Print('evaluated');
  Result := r;
end;
begin
  s := '';
  if (Length(s) > 0) and (s[1] = 'x') then Print('x') else Print('empty');
  if True or Touch(True) then Print('done');
end.
