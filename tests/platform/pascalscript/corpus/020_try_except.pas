var i: Integer;
begin
  try
    i := StrToInt('abc');
    Print('not reached');
  except
    Print('caught');
  end;
  Print('after');
end.
