var a, b: Boolean;
begin
  a := True; b := False;
  Print(a and b); Print(a or b); Print(a xor b); Print(not a);
  Print((1 < 2) and (3 >= 3)); Print('abc' < 'abd'); Print(2.5 > 2);
  Print(1 <> 1);
end.
