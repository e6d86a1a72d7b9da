var v: Variant;
begin
  Print(VarIsEmpty(v)); Print(VarIsNull(v));
  v := Lookup('missing');
  Print(VarIsNull(v));
  v := Lookup('units');
  Print(VarIsNull(v)); Print(v + 1);
end.
