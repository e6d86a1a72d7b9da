var i: Integer;
begin
  for i := 1 to 3 do
    if i = 1 then Print('one')
    else if i = 2 then Print('two')
    else Print('many');
end.
