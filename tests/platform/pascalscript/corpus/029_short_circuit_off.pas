// @shortcircuit off
function Touch(r: Boolean): Boolean;
begin
  Print('evaluated');
  Result := r;
end;
begin
  if False and Touch(True) then Print('no');
  if True or Touch(False) then Print('yes');
end.
