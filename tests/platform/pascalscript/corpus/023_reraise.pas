begin
  try
    try
      raise Exception.Create('inner');
    except
      Print('handling');
      raise;
    end;
  except
    Print('outer');
  end;
  try
    raise Exception.Create('again');
  except
    raise;
  end;
end.
