// @limits steps=500
begin
  try
    repeat
    until False;
  except
    Print('caught');
  end;
end.
