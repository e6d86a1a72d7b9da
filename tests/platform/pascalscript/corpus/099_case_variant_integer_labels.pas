var v: Variant;
begin
  v := '12';
  case v of
    1..10: Print('low');
    11..20: Print('high');
  end;
end.
