var v: Variant;
begin
  v := Lookup('units');
  v := Lookup('fail');
end.
