procedure Work;
begin
  try
    Print('work');
    Exit;
  finally
    Print('cleanup');
  end;
end;
begin
  Work;
  try
    try
      raise Exception.Create('boom');
    finally
      Print('finally runs');
    end;
  except
    Print('then except');
  end;
end.
